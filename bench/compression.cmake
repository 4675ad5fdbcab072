qm_bench(compression store ZLIB::ZLIB)
