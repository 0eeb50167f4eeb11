// Placeholder: the editor window.
#pragma once
