qm_bench(quickfilter document)
