// Temporary files a run makes beside their targets (".quor-tmp.", ".quor-zip.",
// ".quor-move." and six characters), and their removal when a run was interrupted.
#pragma once

#include <string>

// Whether a file name is one of those temporary files.
bool isLeftoverName(const std::string& name);
// Removes every such file under the collection folder (the current directory) and in
// toSortDir, each said once; a subfolder with a lock file of its own (another collection)
// is left to its own runs. Called with the folder's lock held, so each of them belongs
// to a run that is gone. A dry run only says what a real run would remove.
void removeLeftovers(const std::string& toSortDir);
