qm_fuzz(plist_reader platform_plist)
