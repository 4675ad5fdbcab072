qm_bench(large document store Qt6::Widgets)
