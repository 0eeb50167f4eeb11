// Placeholder: the web browser window.
