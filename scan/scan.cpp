// Interim
#include "scan.hpp"
