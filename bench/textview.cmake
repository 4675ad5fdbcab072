qm_bench(textview document Qt6::Widgets)
