qm_bench(outline document Qt6::Widgets)
target_compile_definitions(bench_outline PRIVATE QM_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
