qm_fuzz(compression store)
