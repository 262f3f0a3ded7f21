# Picture files and the data-file writer.
vicline_test(test_image)
vicline_test(test_output)
