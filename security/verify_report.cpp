#include "security/verify_report.h"

// The verifier's lines, for all of its units.
template class TextLine<127>;
