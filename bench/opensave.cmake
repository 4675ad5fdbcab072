qm_bench(opensave document store Qt6::Widgets)
