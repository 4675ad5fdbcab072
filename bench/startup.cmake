qm_bench(startup app document store Qt6::Widgets)
