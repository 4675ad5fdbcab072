qm_bench(richtext platform_text)
