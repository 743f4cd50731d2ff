#pragma once
// Audio objects made from data in tests: a data set's text compiled and
// loaded through the audio creator table, as start-up loads the shared data.

#include <string>

#include "Support/ObjectTree.h"

namespace zel::test {

// Loads "<data-set>" + elements + "</data-set>" into root and gives every
// line of the error (empty on success).
std::string loadAudioElements(RootObject& root, const std::string& elements);

// Loads one element named "d" and gives the first line of its error (empty
// on success); an error must name the definition as its context.
std::string loadDefinition(RootObject& root, const std::string& element);

// Loads the audio tests' compiled data set "ProcessDefs.xml" (process
// definitions under "audio") into root, which should be the shared root
// while it lives; gives every line of the error (empty on success).
std::string loadProcessDefs(RootObject& root);

} // namespace zel::test
