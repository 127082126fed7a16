// The process-wide input record.
#include "frame/input_state.h"

InputState gInput;
