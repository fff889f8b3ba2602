# ID: `<project key>/<flag key>`, with exactly one `/`
terraform import quorvel_feature_flag.checkout example-project/new-checkout
