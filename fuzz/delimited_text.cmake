qm_fuzz(delimited_text document platform_text)
