qm_bench(editing document Qt6::Widgets)
