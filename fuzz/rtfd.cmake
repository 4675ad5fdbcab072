qm_fuzz(rtfd platform_text)
