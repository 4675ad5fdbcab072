qm_bench(document document store ZLIB::ZLIB)
