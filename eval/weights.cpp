#include "eval/weights.h"

int16_t pst_table[12][64][2];
