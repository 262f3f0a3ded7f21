// Whether an output would overwrite an input, which every program refuses
// before it writes anything.
#pragma once

// Whether the two names are one file: the same device and file number where
// both can be looked up (so through links too), the same path otherwise.
bool same_file(const char* a, const char* b);

// The first of the `count` names in `inputs` that is the same file as
// `output`, or null.
const char* input_overwritten(const char* output, const char* const* inputs, int count);
