qm_fuzz(unarchiver store platform_archive)
