qm_fuzz(rtfd_package platform_text)
