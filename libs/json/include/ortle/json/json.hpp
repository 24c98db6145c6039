#pragma once
// Everything of the JSON module: value tree, text reader, writers and typed records.

#include "ortle/json/read/buffered.hpp"
#include "ortle/json/read/messages.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/read/tree_readers.hpp"
#include "ortle/json/value/value.hpp"
#include "ortle/json/write/format.hpp"
#include "ortle/json/write/writer.hpp"
