# The fast line colour search, held to the literal one.
vicline_test(test_fast_search)
