qm_bench(archive store platform_archive)
