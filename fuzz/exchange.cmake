qm_fuzz(exchange store platform_plist)
