data "quorvel_feature_flag" "checkout" {
  project_key = "example-project"
  key         = "new-checkout"
}

output "checkout_variations" {
  value = [for v in data.quorvel_feature_flag.checkout.variations : v.name]
}
