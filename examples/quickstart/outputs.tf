output "project" {
  value = quorvel_project.shop.key
}

output "environments" {
  value = [quorvel_environment.staging.key, quorvel_environment.live.key]
}

# SDK keys are sensitive: `terraform output -raw staging_client_side_id` shows the value.
output "staging_client_side_id" {
  value     = quorvel_environment.staging.client_side_id
  sensitive = true
}

output "flag" {
  value = "${quorvel_feature_flag.checkout.id} serves ${join(" or ", [for v in quorvel_feature_flag.checkout.variations : v.name])}"
}

output "webhook" {
  value = "${quorvel_webhook.flag_changes.name} posts to ${quorvel_webhook.flag_changes.url}"
}

output "segment" {
  value = "${quorvel_segment.beta.name}: ${join(", ", quorvel_segment.beta.included)}"
}
