#pragma once
// Keeps every text of a window whole: a window whose layout holds word-wrapped labels is never
// smaller than the height those labels need at its width. Qt's own size constraints look at the
// layout's minimum size only, which a word-wrapped label gives for one line; the window then opens
// or shrinks with its texts and the rows below them cut.
//
// keepTextsWhole() applies to the window each time it is shown and whenever its layout changes (a
// longer text set while it is open): its width stays at least what it had when first shown (and
// what its layout needs), its height at least what the layout needs at that width.

class QWidget;

namespace WindowFitting {

void keepTextsWhole(QWidget *window);

// Applies the rule once; exposed for the tests.
void fit(QWidget *window);

} // namespace WindowFitting
