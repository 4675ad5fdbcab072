qm_bench(find document Qt6::Widgets)
