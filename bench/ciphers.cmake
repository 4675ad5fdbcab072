qm_bench(ciphers store OpenSSL::Crypto)
