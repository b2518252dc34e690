#pragma once

// TfAboutHalvoni: the program's about box: the suite's about box with the program's caption,
// sizeable.

#include "foundation/forms/ufAboutMorvekPrg.h"

class TfAboutHalvoni : public TfAbout
{
    Q_OBJECT
public:
    explicit TfAboutHalvoni(QWidget *parent = nullptr);
    ~TfAboutHalvoni() override;
};

// The "Info" command: the about box, modally.
void ShowAboutHalvoni(QWidget *parent);
