// Translation unit of the shared library; the engine comes from norvex_core.
