// Placeholder: ApplyResourceTexts.
