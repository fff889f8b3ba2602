import {
  to = quorvel_feature_flag.json
  id = "shop/layout"
}
