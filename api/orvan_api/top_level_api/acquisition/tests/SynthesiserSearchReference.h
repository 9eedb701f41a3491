#pragma once
// The clock synthesiser's search as it walked every setting one by one,
// kept beside the faster search to compare it with (tests and benchmarks).

#include "SynthesiserSearch.h"

SynthesiserChoice SearchSynthesiserReference(double x);
