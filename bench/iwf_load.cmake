morlith_bench(iwf_load morlith_iwf)
