// Placeholder: the memory-management unit is a later piece of work.
#include "cpu/cpu.h"

void pmmu_instruction() {}
