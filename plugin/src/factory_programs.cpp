/*
 * Defines the sixteen factory programs, their entries coming from an included table.
 */
#include "processor.hpp"

namespace fernhollow {

const FactoryProgram factoryPrograms[16] = {
#include "factory_programs.inc"
};

}  // namespace fernhollow
