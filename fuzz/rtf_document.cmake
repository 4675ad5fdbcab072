qm_fuzz(rtf_document platform_text)
