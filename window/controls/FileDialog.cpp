// What every widget set's file dialog shares: the test seam and the name a typed one becomes.
#include "window/controls/FileDialog.h"

std::string TFileDialog::WrittenName(const std::string& typed, int filterIndex) const {
    return NameToWrite ? NameToWrite(typed, filterIndex) : typed;
}

bool TFileDialog::Execute() {
    std::optional<Choice> choice;
    if (Chooser) {
        choice = Chooser(*this);
        if (choice)
            choice->fileName = WrittenName(choice->fileName, choice->filterIndex);
    } else {
        choice = ShowDialog();
    }
    if (!choice)
        return false;
    FileName = choice->fileName;
    FilterIndex = choice->filterIndex;
    return true;
}
