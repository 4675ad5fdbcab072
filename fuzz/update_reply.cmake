qm_fuzz(update_reply app)
