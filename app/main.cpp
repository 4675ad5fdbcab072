/*
 * Entry point: hands the arguments on and returns the resulting exit status.
 */
#include "app/QuillMarigoldApplication.h"

int main(int argc, char **argv)
{
    return quillMarigoldApplicationMain(argc, argv);
}
