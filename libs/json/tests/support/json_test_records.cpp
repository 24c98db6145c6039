#include "json_test_records.hpp"
