/* libbfio_error_free for the copy of libbfio inside libolecf, whose bundled build leaves libbfio's error functions out. */
void libcerror_error_free(void** error);

void libbfio_error_free(void** error) { libcerror_error_free(error); }
