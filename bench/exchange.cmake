qm_bench(exchange store)
