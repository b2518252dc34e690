#pragma once

// The widget side of a program's start that every program shares: the foundation's forms
// and the hooks its set-up forms (data-source set-up, login) reach the shared widgets
// through: lock states of fields and the keyboard navigation (OK on the form's key,
// Escape closing). The settings and units of the start are foundation/uProgramStart.
void InstallProgramFormHooks();
