qm_fuzz(rtf platform_text)
