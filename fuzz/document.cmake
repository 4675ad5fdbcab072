qm_fuzz(document document store)
